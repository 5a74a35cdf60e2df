module Orvik
  class Controller
    # The configuration screen for joysticks without a controller mapping, as the runtime
    # calls it every tick and the callbacks forward raw joystick events to it. It shows no
    # screen and never takes over the game.
    class Config
      def initialize(runtime)
        @runtime = runtime
      end

      def tick(args)
        nil
      end

      def should_tick?
        false
      end

      def rawjoystick_connected(jid, joystickname, guid)
        nil
      end

      def rawjoystick_disconnected(jid)
        nil
      end

      def rawjoystick_axis(jid, axis, value)
        nil
      end

      def rawjoystick_hat(jid, hat, value)
        nil
      end

      def rawjoystick_button(jid, button, pressed)
        nil
      end
    end
  end
end
