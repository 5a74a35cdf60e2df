# The bundled sample: a label and a square that follows a sine wave.
def tick args
  args.state.angle ||= 0
  args.state.angle += 2
  x = 640 + Math.sin(args.state.angle * Math::PI / 180) * 300
  args.outputs.solids << [x - 40, 320, 80, 80, 92, 52, 168]
  args.outputs.labels << [640, 600, "Hello from Velmora!", 5, 1]
end
