module Orvik
  class Runtime
    # HD sprite variants: hero.png with hero@200.png beside it means "use hero@200.png
    # when the display scales by 200 percent". The host asks for the table once at start-up.
    module TextureAtlas
      SCALES = [100, 125, 150, 200, 250, 300, 400].freeze
      FALLBACKS = { 125 => [100], 150 => [100], 200 => [100], 250 => [125, 100],
                    300 => [150, 100], 400 => [200, 100] }.freeze

      def get_texture_atlas(sprites_directory)
        dir = __texture_atlas_directory__(sprites_directory)
        debug = cli_arguments.key?(:debug_texture_atlases) rescue false
        if debug
          Kernel.puts "* DETERMINING TEXTURE ATLASES - Begin: #{Time.now}"
          Kernel.puts "* DETERMINING TEXTURE ATLASES - Search Directory: #{dir}"
        end
        entries = __texture_atlas_files__(dir, "").map { |path| __texture_atlas_entry__(path) }
        groups = {}
        entries.each { |e| (groups[[e[:dirname], e[:atlas_basename]]] ||= []) << e }
        result = {}
        entries.each do |entry|
          next unless entry[:scale] == 100
          siblings = groups[[entry[:dirname], entry[:atlas_basename]]]
          next unless siblings.any? { |s| s[:scale] != 100 }
          by_scale = {}
          siblings.each { |s| by_scale[s[:scale]] ||= s }
          info = {}
          SCALES.each do |scale|
            chosen = scale
            unless by_scale[chosen]
              chosen = (FALLBACKS[scale] || [100]).find { |f| by_scale[f] } || 100
            end
            info[:"texture_#{scale}"] = "#{dir}/#{by_scale[chosen][:path]}"
            info[:"texture_#{scale}_scale_enum"] = chosen
          end
          result["#{dir}/#{entry[:path]}"] = info
        end
        Kernel.puts "* DETERMINING TEXTURE ATLASES - End: #{Time.now}" if debug
        result
      end

      def __texture_atlas_directory__(dir)
        dir = dir.to_s.strip
        return "sprites" if dir.empty? || dir == "." || dir == "./" || dir.include?("..")
        dir = dir[1..-1] if dir.start_with?("/")
        dir = dir[0..-2] if dir.end_with?("/")
        dir.empty? ? "sprites" : dir
      end

      # Paths relative to dir of every file below it; dot-directories are not entered.
      def __texture_atlas_files__(dir, relative)
        full = relative.empty? ? dir : "#{dir}/#{relative}"
        files = []
        (ffi_file.list(full) || []).sort.each do |name|
          path = relative.empty? ? name : "#{relative}/#{name}"
          stat = ffi_file.stat("#{dir}/#{path}")
          next unless stat
          if stat[:file_type] == :directory
            files.concat(__texture_atlas_files__(dir, path)) unless name.start_with?(".")
          else
            files << path
          end
        end
        files
      end

      def __texture_atlas_entry__(path)
        slash = path.rindex("/")
        dirname = slash ? path[0...slash] : ""
        file = slash ? path[(slash + 1)..-1] : path
        dot = file.rindex(".")
        if dot && dot > 0
          basename = file[0...dot]
          extension = file[(dot + 1)..-1]
        else
          basename = file
          extension = ""
        end
        at = basename.rindex("@")
        atlas_basename = basename
        scale = 100
        if at
          suffix = basename[(at + 1)..-1]
          if !suffix.empty? && suffix.each_char.all? { |c| c >= "0" && c <= "9" }
            atlas_basename = basename[0...at]
            scale = suffix.to_i
          end
        end
        { dirname: dirname, basename: basename, extension: extension, path: path,
          atlas_basename: atlas_basename, scale: scale }
      end
    end
  end
end
