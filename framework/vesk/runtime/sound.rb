module Orvik
  class Runtime
    # Sounds: args.audio as the host reads it, and the older queue_sound and queue_music
    # calls turned into entries of it.
    module Sound
      def audio
        args.audio
      end

      def queue_sound(path)
        @sound_queue << [path, 0, 0]
      end

      def queue_music(path, repeat)
        return if @current_music == path
        @sound_queue << [path, 1, repeat ? 1 : 0]
        @current_music = path
      end

      def stop_music
        @sound_queue << ["", 2, 0]
        @current_music = nil
      end

      def migrate_legacy_sounds
        args.passes.each do |pass|
          next unless pass.respond_to?(:sounds)
          pass.sounds.each do |name|
            name = name.to_s
            if name.end_with?(".wav")
              queue_sound name
            elsif name.end_with?(".ogg") || name.end_with?(".mp3")
              queue_music name, true
            end
          end
          pass.sounds.clear
        end
        queue = @sound_queue
        @sound_queue = []
        queue.each do |path, kind, repeat|
          if kind == 0
            @legacy_sound_index += 1
            args.audio[:"ORVIK_LEGACY_AUDIO_API_SOUND_#{@legacy_sound_index}"] = { input: path }
          elsif kind == 1
            args.audio[:ORVIK_LEGACY_AUDIO_API_MUSIC] = { input: path, looping: repeat != 0 }
          else
            args.audio.delete(:ORVIK_LEGACY_AUDIO_API_MUSIC)
          end
        end
      end
    end
  end
end
