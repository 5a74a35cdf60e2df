module Orvik
  class Runtime
    # Searches of the game's own source for words, and methods that look like a misspelt
    # name: what the missing-method and deprecation messages recommend.
    module SourceSearch
      SEARCHED_FILES = ["app/main.rb", "app/tests.rb", "app/test.rb"].freeze

      def grep_source(*pairs)
        if pairs.empty?
          return "No search parameters were provided. The request to search came from #{self.class} with value #{self}."
        end
        files = (SEARCHED_FILES + (@required_files || [])).uniq
        hits = files.map { |file| grep_source_file(file, *pairs) }.flatten.uniq
        hint = ""
        unless @grep_source_hint_shown
          @grep_source_hint_shown = true
          listed = pairs.map { |word, rec| "[\"#{word}\", \"#{rec}\"]" }.join(", ")
          hint = ("\nYou can re-run this search using the following code. Type it into\n" \
                  "the file called repl.rb and save:\n\n" \
                  "puts $orvik.grep_source #{listed}" \
                  "\n\nAfter saving repl.rb, go to the game and press one of these [`] [~] [²] [^] [º] [§]\n" \
                  "to open the Velmora Orvik Console.\n\n").strip
        end
        return "No recommendations available. Searching the code yielded no results." if hits.empty?
        "Here is a search of the source code:\n\n" + hits.join("\n") + "\n\n" + hint
      end

      def grep_source_file(file, *pairs)
        return [] unless file.to_s.end_with?(".rb")
        text = begin
          @ffi_file.read(file.to_s)
        rescue Exception
          nil
        end
        return [] unless text
        hits = []
        text.split("\n").each_with_index do |raw, index|
          line = __collapse_blanks__(raw)
          number = index + 1
          pairs.each do |word, recommendation|
            word = word.to_s
            next if ignore_search_term?(word)
            next unless line.include?(word)
            hits << "#{file}, line #{number}: #{line.strip}"
            rec = recommendation.to_s
            hits << "  recommendation: #{rec} (#{word}, #{number})" unless rec.empty?
          end
        end
        hits.flatten.uniq
      end

      def grep_did_you_mean(instance, method, prefix = "")
        name = method.to_s
        names = ([name] + name.split("_")).map { |part| grep_did_you_mean_recommendations(instance, part) }
        found = names.flatten.uniq.sort
        return "" if found.empty?
        ("Here's a list of methods that kind of look like :#{method}.\n" +
          found.map { |m| "#{prefix}:#{m}" }.join(", ")).strip
      end

      def grep_did_you_mean_recommendations(instance, method)
        name = method.to_s
        while name.length > 3
          found = instance.methods.map(&:to_s).select { |m| m.start_with?(name) }.sort
          return found unless found.empty?
          name = name[0..-2]
        end
        []
      end

      def ignore_search_term?(word)
        word = word.to_s
        word.length < 3 || word.delete(".") == "state"
      end

      private

      # Runs of two to seven blanks become one.
      def __collapse_blanks__(line)
        result = ""
        run = 0
        line.each_char do |c|
          if c == " "
            run += 1
            next
          end
          result << (run >= 2 && run <= 7 ? " " : " " * run) if run > 0
          run = 0
          result << c
        end
        result << (run >= 2 && run <= 7 ? " " : " " * run) if run > 0
        result
      end
    end
  end
end
