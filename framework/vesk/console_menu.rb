module Orvik
  class Console
    # The clickable buttons in the console's top-right corner. A button whose feature this
    # build does not have is not shown.
    class Menu
      attr_accessor :buttons

      def initialize(console)
        @console = console
        @menu_shown = :hidden
        @buttons = []
      end

      def tick(args)
        @buttons = __buttons__(args)
        reserved = args.outputs.reserved
        @buttons.each { |b| b[:primitives].each { |p| reserved << p } }
        click = args.inputs.mouse.click
        return unless click
        clicked = @buttons.find { |b| __inside__?(click, b[:rect]) }
        return unless clicked
        args.inputs.mouse.click = nil
        send clicked[:method]
      end

      def button(args)
        rect = rect_for_layout(args[:row], args[:col])
        text = args[:text].to_s
        line_h = @console.line_height_px
        f = line_h / 2
        primitives = [
          { x: rect[:x], y: rect[:y], w: rect[:w], h: rect[:h], r: 0, g: 0, b: 0, a: 164,
            primitive_marker: :solid },
          { x: rect[:x], y: rect[:y], w: rect[:w], h: rect[:h], r: 255, g: 255, b: 255,
            primitive_marker: :border }
        ]
        text.wrapped_lines(5).each_with_index do |line, i|
          primitives << { x: rect[:center_x], y: rect[:center_y] + (1 - i) * f + 2,
                          text: line.chomp("\n"), size_enum: -3, alignment_enum: 1,
                          r: 255, g: 255, b: 255, primitive_marker: :label }
        end
        { id: args[:id], rect: rect, text: text, method: args[:method], primitives: primitives }
      end

      def rect_for_layout(row, col)
        $layout.rect(row: row, col: col, w: 2, h: 1)
      end

      def custom_buttons
        []
      end

      def serialize
        { not_supported: to_s }
      end

      def inspect
        "#<Orvik::Console::Menu #{@menu_shown}>"
      end

      def to_s
        inspect
      end

      # ---- click handlers -----------------------------------------------------------------

      def record_clicked
        $recording.start 100
      end

      def replay_clicked
        $replay.start "replay.txt"
      end

      def show_menu_clicked
        @menu_shown = :visible
      end

      def scroll_up_clicked
        @console.scroll_up_half
      end

      def scroll_down_clicked
        @console.scroll_down_half
      end

      def scroll_end_clicked
        @console.scroll_to_bottom
      end

      def close_clicked
        @menu_shown = :hidden
        @console.hide
      end

      def hide_menu_clicked
        @menu_shown = :hidden
      end

      def framerate_diagnostics_clicked
        @console.scroll_to_bottom
        $orvik.framerate_diagnostics
      end

      def reset_clicked
        $orvik.reset
      end

      def docs_clicked
        @console.scroll_to_bottom
        $orvik.log Kernel.docs_classes
      end

      def itch_wizard_clicked
        @console.scroll_to_bottom
        $wizards.itch.restart
      end

      private

      def __buttons__(args)
        max = $layout.col_max_index
        specs = []
        if $orvik.production
          specs << [:record, 0, max - 3, "record gameplay", :record_clicked] if __recording?
          specs << [:replay, 0, max - 1, "start replay", :replay_clicked] if __replay?
        elsif @menu_shown == :hidden
          specs << [:show_menu, 0, max - 1, "show menu", :show_menu_clicked]
        else
          specs << [:scroll_up, 0, max - 9, "scroll up", :scroll_up_clicked]
          specs << [:scroll_down, 0, max - 7, "scroll down", :scroll_down_clicked]
          specs << [:scroll_end, 0, max - 5, "scroll end", :scroll_end_clicked]
          specs << [:close, 0, max - 3, "close console", :close_clicked]
          specs << [:hide_menu, 0, max - 1, "hide menu", :hide_menu_clicked]
          specs << [:record, 1, max - 7, "record gameplay", :record_clicked] if __recording?
          specs << [:replay, 1, max - 5, "start replay", :replay_clicked] if __replay?
          if $orvik.respond_to?(:framerate_diagnostics)
            specs << [:framerate_diagnostics, 1, max - 3, "framerate diagnostics",
                      :framerate_diagnostics_clicked]
          end
          specs << [:reset, 1, max - 1, "reset game", :reset_clicked]
          specs << [:docs, 2, max - 1, "docs", :docs_clicked] if __docs?
          specs << [:itch_wizard, 2, max - 3, "itch wizard", :itch_wizard_clicked] if __itch_wizard?
        end
        result = specs.map do |id, row, col, text, method|
          button(id: id, row: row, col: col, text: text, method: method)
        end
        result += custom_buttons if $orvik.production || @menu_shown != :hidden
        result
      end

      def __inside__?(point, rect)
        x = point.x
        y = point.y
        return false if x.nil? || y.nil?
        x >= rect[:x] && x <= rect[:x] + rect[:w] && y >= rect[:y] && y <= rect[:y] + rect[:h]
      end

      def __recording?
        $recording.respond_to?(:start)
      end

      def __replay?
        $replay.respond_to?(:start)
      end

      # The documentation browser and the publishing wizards are not part of this engine:
      # their buttons appear only where a build provides them.
      def __docs?
        Kernel.respond_to?(:docs_classes) && Kernel.respond_to?(:export_docs!) &&
          Orvik.const_defined?(:Docs)
      end

      def __itch_wizard?
        $wizards.respond_to?(:itch) && $wizards.itch.respond_to?(:restart)
      end
    end
  end
end
