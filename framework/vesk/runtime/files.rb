module Orvik
  class Runtime
    # Files of the game and of the base folder, through the engine's file services.
    module Files
      def read_file(file_name)
        @ffi_file.read(file_name)
      rescue Exception => e
        raise e.class, "* ERROR:\n~$orvik.read_file~ for #{file_name} failed.\n#{e}\n"
      end

      def write_file(file_name, text)
        result = @ffi_file.write(file_name, text.to_s)
        hotload_on_write_file file_name if result
        result
      rescue Exception => e
        raise e.class, "* ERROR:\n~$orvik.write_file~ for #{file_name} failed.\n#{e}\n"
      end

      def append_file(file_name, text)
        result = @ffi_file.append(file_name, text.to_s)
        hotload_on_write_file file_name if result
        result
      rescue Exception => e
        raise e.class, "* ERROR:\n~$orvik.append_file~ for #{file_name} failed.\n#{e}\n"
      end

      def write_file_root(file_name, text)
        result = @ffi_file.write_root(file_name, text.to_s)
        hotload_on_write_file file_name if result
        result
      end

      def append_file_root(file_name, text)
        result = @ffi_file.append_root(file_name, text.to_s)
        hotload_on_write_file file_name if result
        result
      end

      def stat_file(path)
        @ffi_file.stat(path)
      end

      def get_base_dir
        (@ffi_file.get_base_dir || "").strip
      end

      def get_game_dir
        dir = (@ffi_file.get_game_dir || "").strip
        dir = dir.gsub("//", "/") while dir.include?("//")
        dir
      end

      # The game folder as a path of the search path: its place below the base folder
      # (mygame beside the executable), or the root when it lies elsewhere (a game given
      # by path, which is mounted at the root).
      def get_relative_game_dir
        dir = get_game_dir
        base = get_base_dir
        return "" if base.empty? || !dir.start_with?(base)
        dir = dir[base.length..-1]
        dir = dir[2..-1] if dir.start_with?("./") || dir.start_with?(".\\")
        dir
      end

      def list_files(dir)
        @ffi_file.list(File.join(get_relative_game_dir, dir))
      end

      def delete_file(path)
        @ffi_file.delete(File.join(get_relative_game_dir, path))
      end

      def delete_file_if_exist(path)
        delete_file(path) if stat_file(path)
      end

      def delete_file_if_exist?(path)
        delete_file_if_exist(path)
        true
      end

      def load_image(file_name)
        @ffi_file.load_image(file_name)
      end

      def get_pixels(path)
        pixels, w, h = @ffi_file.load_image(path)
        { pixels: pixels, w: w, h: h }
      end

      def game_directory(file_name)
        dir = @production ? "" : (cli_arguments[:velmora] || "mygame")
        path = File.join(dir, file_name)
        path.start_with?("/") ? path[1..-1] : path
      end

      def get_game_dir_url(additional_directories = "")
        "file://" + File.expand_path(File.join(get_game_dir, additional_directories)).gsub(" ", "%20")
      end

      def open_game_dir(additional_directories = "")
        openurl get_game_dir_url(additional_directories)
      end

      def get_game_id
        text = read_file("metadata/game_metadata.txt") || ""
        line = text.split("\n").find { |l| l.start_with?("gameid=") } || "gameid=hello-SDL"
        line.split("=", 2)[1].to_s.strip
      end
    end
  end
end
