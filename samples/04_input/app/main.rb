# Keyboard, mouse and controller.
#
# Everything the player does arrives in args.inputs. Each input device has three sets of
# keys or buttons: key_down (pressed during this tick), key_held (still down) and key_up
# (released during this tick).

def tick args
  args.state.player.x ||= 620
  args.state.player.y ||= 340
  args.state.marks ||= []
  args.state.last_key ||= "none yet"

  # args.inputs.left_right is -1, 0 or 1 from the arrow keys, W A S D, or the d-pad and left
  # stick of the first controller, so one line serves keyboard and gamepad players.
  dx = args.inputs.left_right
  dy = args.inputs.up_down

  # A controller's analog stick gives finer control: a value from -1.0 to 1.0 per axis
  # (in steps of 0.25). When the stick is off centre, use it instead.
  pad = args.inputs.controller_one
  dx = pad.left_analog_x_perc if pad.left_analog_x_perc != 0
  dy = pad.left_analog_y_perc if pad.left_analog_y_perc != 0

  args.state.player.x += dx * 6
  args.state.player.y += dy * 6

  # Keep the player on the screen.
  args.state.player.x = args.state.player.x.clamp(0, 1240)
  args.state.player.y = args.state.player.y.clamp(0, 680)

  # A key by name: true only in the tick it went down.
  if args.inputs.keyboard.key_down.space || pad.key_down.a
    args.state.marks << { x: args.state.player.x, y: args.state.player.y }
  end
  # The names of every key that went down this tick.
  down = args.inputs.keyboard.key_down.truthy_keys
  args.state.last_key = down.join(", ") unless down.empty?

  # The mouse: its position every tick, and a click (with its position) in the tick the
  # button went down.
  mouse = args.inputs.mouse
  if mouse.click
    args.state.marks << { x: mouse.click.x - 20, y: mouse.click.y - 20 }
  end
  # Right button held: clear the marks.
  args.state.marks.clear if mouse.button_right

  draw args
end

def draw args
  args.outputs.background_color = [30, 30, 30]
  args.state.marks.each do |m|
    args.outputs.solids << { x: m.x, y: m.y, w: 40, h: 40, r: 240, g: 200, b: 40 }
  end
  args.outputs.solids << { x: args.state.player.x, y: args.state.player.y, w: 40, h: 40,
                           r: 80, g: 160, b: 255 }
  # A small cross under the mouse pointer.
  mx, my = args.inputs.mouse.x, args.inputs.mouse.y
  args.outputs.lines << { x: mx - 10, y: my, x2: mx + 10, y2: my, r: 255, g: 255, b: 255 }
  args.outputs.lines << { x: mx, y: my - 10, x2: mx, y2: my + 10, r: 255, g: 255, b: 255 }

  connected = args.inputs.controller_one.connected ? "connected" : "not connected"
  [
    "Arrows, WASD, d-pad or a stick move the blue square",
    "Space or the A button drops a mark; a click drops one under the mouse; right button clears",
    "Last key down: #{args.state.last_key}",
    "Mouse at #{mx.to_i}, #{my.to_i}   Controller one: #{connected}",
  ].each_with_index do |text, i|
    args.outputs.labels << { x: 20, y: 700 - i * 30, text: text, r: 255, g: 255, b: 255 }
  end
end
