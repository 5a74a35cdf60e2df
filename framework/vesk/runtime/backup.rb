module Orvik
  class Runtime
    # Copies of every game file that is about to be reloaded, under tmp/src_backup: the
    # latest copy of each file, every copy ever made under archived/, and a change list
    # (as text and as a page) that the developer web API serves.
    #
    # A copy's name is made from the file's path so that no two paths share one: "/"
    # becomes "_", and the characters that could make two paths meet ("_", "%", ",") are
    # written as %5F, %25 and %2C ("app/a_b.rb" and "app/a/b.rb" give
    # "src_backup_app_a%5Fb.rb" and "src_backup_app_a_b.rb").
    module Backup
      def backup_directory
        "tmp/src_backup"
      end

      def backup_create(file)
        backup_write "#{backup_directory}/src_backup.css", backup_css
        backup_write "#{backup_directory}/src_backup_index.html", backup_html
        return nil if @production
        return nil if file.to_s.include?("src_backup")
        unless @backup_started
          @backup_started = true
          write_file_root "#{backup_directory}/src_backup_changes.txt", ""
        end
        changes = backup_load_changes
        copy = backup_file(file)
        changes[file] = { time: copy[:at].to_s, latest_file: copy[:path], key: file }
        backup_write_changes changes
        copy
      rescue StandardError => e
        log_warn "* WARNING:\nThe backup of =#{file}= failed: #{e.message}\n", "Engine"
        nil
      end

      def backup_file(file)
        at = Time.now.to_i
        name = backup_flat_name(file)
        content = read_file(file).to_s
        archived = "#{backup_directory}/archived/src_backup_#{name}_#{at}"
        timestamped = "#{archived}.rb"
        # Two copies within one second keep both: the later one gets a count.
        count = 1
        while stat_file(timestamped)
          count += 1
          timestamped = "#{archived}.#{count}.rb"
        end
        path = "#{backup_directory}/src_backup_#{name}.rb"
        write_file_root timestamped, content
        backup_write path, content
        { key: file, at: at, timestamped_path: timestamped, path: path }
      end

      # Most backup files already hold what is written again: the fixed pages, the latest
      # copy of a file that was saved unchanged, the list of links. Each write replaces the
      # file through a rename, which makes the file system write it out at once: a file
      # that already holds the text is left as it is. Read back as the change list is; only
      # a file of the text's size is read.
      def backup_write(path, text)
        backup_holds?(path, text) || write_file_root(path, text)
      end

      def backup_holds?(path, text)
        stat = stat_file(path)
        return false unless stat && stat[:file_type] == :regular && stat[:file_size] == text.bytesize
        read_file(path) == text
      rescue StandardError
        false
      end

      # The file's path as one file name: without a final ".rb" (a file of another kind
      # keeps its extension, with its dots written as %2E), "/" as "_" and the characters
      # that could make two names meet escaped.
      def backup_flat_name(file)
        path = file.to_s
        stem = path.end_with?(".rb") ? path[0, path.length - 3] : path
        escaped = ""
        stem.each_char do |c|
          escaped << case c
                     when "%" then "%25"
                     when "_" then "%5F"
                     when "," then "%2C"
                     when "/" then "_"
                     when "." then path.end_with?(".rb") ? "." : "%2E"
                     else c
                     end
        end
        escaped
      end

      # The change list: game file => {time:, latest_file:, key:}, in the order the files
      # were first changed.
      def backup_load_changes
        text = read_file("#{backup_directory}/src_backup_changes.txt").to_s
        changes = {}
        text.split("\n").each do |line|
          next if line.strip.empty?
          latest, time, key = line.split(",", 3).map(&:strip)
          next if key.nil? || key.empty?
          changes[key] = { time: time, latest_file: latest, key: key }
        end
        changes
      end

      def backup_write_changes(changes)
        lines = changes.values.map { |c| "#{c[:latest_file]}, #{c[:time]}, #{c[:key]}" }
        write_file_root "#{backup_directory}/src_backup_changes.txt", lines.join("\n")
        links = changes.values.map do |c|
          href = "/" + Api.url_escape(c[:latest_file].to_s.split("/").last.to_s, keep_slash: false)
          "      <li><a href=\"#{Api.html_escape(href)}\">#{Api.html_escape(c[:key])}</a></li>"
        end
        archive = Api.html_escape(get_game_dir_url("../tmp/src_backup/archived"))
        backup_write "#{backup_directory}/src_backup_changes.html", backup_page(<<~HTML)
          <button onclick="openArchive()">Open Archive on Computer</button>
          <p>Location: #{archive}</p>
          <h2>Recently Changed</h2>
          <ul>
          #{links.join("\n")}
          </ul>
          <script>
            function openArchive() {
              fetch("/vesk/eval/", {
                method: "POST",
                headers: { "Content-Type": "application/json" },
                body: JSON.stringify({ code: '$orvik.open_game_dir "../tmp/src_backup/archived"' })
              });
            }
          </script>
        HTML
      end

      def backup_create_index
        backup_write "#{backup_directory}/src_backup_index.html", backup_html
      end

      def backup_css
        <<~CSS
          body { font-family: sans-serif; margin: 2em; max-width: 60em; color: #222; }
          h1 { font-size: 1.6em; }
          h2 { font-size: 1.2em; margin-top: 1.5em; }
          li { margin: 0.3em 0; }
          button { padding: 0.4em 1em; }
          code { background: #eee; padding: 0 0.2em; }
        CSS
      end

      def backup_html
        backup_page(<<~HTML)
          <p>Every time the game reloads one of its files, a copy of the file is kept here:
          the latest copy of each file beside this page, and every copy ever made, named
          with the time it was made, in <code>archived/</code>.</p>
          <ul>
            <li><a href="/src_backup_changes.txt">/src_backup_changes.txt</a>: the files changed in this run</li>
            <li><a href="/src_backup_changes.html">/src_backup_changes.html</a>: the same, with links to the copies</li>
          </ul>
        HTML
      end

      # A backup page: the shared head and heading around `body`.
      def backup_page(body)
        <<~HTML
          <!DOCTYPE html>
          <html>
            <head>
              <meta charset="utf-8">
              <title>Velmora Source Code Backup</title>
              <link rel="stylesheet" href="/src_backup.css">
            </head>
            <body>
              <h1>Velmora Source Code Backup</h1>
          #{body}
            </body>
          </html>
        HTML
      end
    end
  end
end
