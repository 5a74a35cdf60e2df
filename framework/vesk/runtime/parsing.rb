module Orvik
  class Runtime
    # XML and JSON text and files into Ruby values.
    module Parsing
      def parse_xml(xmlstr, stripcontent = true)
        @ffi_misc.parse_xml(xmlstr, stripcontent)
      end

      def parse_xml_file(fname, stripcontent = true)
        @ffi_misc.parse_xml_file(fname, stripcontent)
      end

      def parse_json(jsonstr)
        @ffi_misc.parse_json(jsonstr)
      end

      def parse_json_file(fname)
        @ffi_misc.parse_json_file(fname)
      end
    end
  end
end
