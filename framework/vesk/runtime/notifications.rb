module Orvik
  class Runtime
    # The notification bar at the bottom of the screen (development builds) and toasts.
    module Notifications
      def notify!(message, duration = 300)
        return if @production
        return if @notification_message == message && @notification_message && !@notification_message.empty?
        __set_notification__ message, duration
      end

      def notify(message, duration = 300)
        notify!(message, duration)
      end

      def notify_extended!(opts = {})
        message = opts[:message] || ""
        duration = opts[:duration] || 300
        env = opts[:env] || :dev
        return if @production && env != :prod
        return if !opts[:overwrite] && @notification_message == message && !message.empty?
        __set_notification__ message, duration
      end

      def notify_subdued!
        notify!("", 60)
      end

      def toast(id, message)
        @console.toast(id, message) if @console.respond_to?(:toast)
      end

      def __set_notification__(message, duration)
        @notification_message = message
        @notification_duration = duration
        @global_notification_at = Kernel.global_tick_count
        text = message.to_s
        @console.add_text("* NOTIFY: #{text}") unless text.strip.empty?
      end

      def tick_notification
        @notification_message = nil if @console.visible?
        return unless @notification_message
        elapsed = Kernel.global_tick_count - @global_notification_at
        if elapsed >= @notification_duration
          @notification_message = nil
          return
        end
        alpha = __notification_alpha__(elapsed)
        grid = args.grid
        reserved = args.outputs.reserved
        unless @notification_message.empty?
          reserved << { x: grid.left, y: grid.bottom, w: @logical_width, h: 40, r: 0, g: 0, b: 0,
                        a: alpha, primitive_marker: :solid }
          reserved << { x: grid.left + 60, y: grid.bottom + 30, text: @notification_message,
                        r: 255, g: 255, b: 255, a: alpha, primitive_marker: :label }
        end
        reserved << { x: grid.left + 10, y: grid.bottom, w: 40, h: 40, path: "console-logo.png",
                      a: alpha, primitive_marker: :sprite }
      end

      # Fades in over the first 15 ticks and out over the last 15 (linear).
      def __notification_alpha__(elapsed)
        fade_in = [elapsed.to_f / 15, 1.0].min
        remaining = @notification_duration - elapsed
        fade = remaining < 15 ? [remaining.to_f / 15, 0.0].max : fade_in
        (fade * 255).to_i
      end
    end
  end
end
