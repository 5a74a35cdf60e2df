# Sound and music.
#
# args.audio is a Hash: put an entry in it and the sound plays; the entry stays while the
# sound plays and leaves by itself when a sound that does not loop ends; delete it to stop
# the sound early. The key is any name you like. Files may be WAV, Ogg Vorbis or MP3.

def tick args
  # Music: started once and kept looping. ||= leaves the playing entry alone afterwards.
  args.audio[:music] ||= { input: "sounds/music.wav", looping: true, gain: 0.5 }
  music = args.audio[:music]

  # Change a setting of a playing sound by changing its entry.
  music[:paused] = !music[:paused] if args.inputs.keyboard.key_down.p
  if args.inputs.keyboard.key_down.up
    music[:gain] = (music[:gain] + 0.1).clamp(0.0, 1.0)
  elsif args.inputs.keyboard.key_down.down
    music[:gain] = (music[:gain] - 0.1).clamp(0.0, 1.0)
  end

  # A sound effect: a new entry each time. Space or a click plays it, and so does the
  # game itself once a second; pitch 2.0 is an octave up, so each blip goes higher.
  args.state.blips ||= 0
  if args.inputs.keyboard.key_down.space || args.inputs.mouse.click || Kernel.tick_count % 60 == 0
    args.state.blips += 1
    pitch = 1.0 + (args.state.blips % 4) * 0.25
    # A key of its own per blip, so a blip does not cut off the one before it.
    args.audio["blip#{args.state.blips}"] = { input: "sounds/blip.wav", pitch: pitch }
  end

  draw args, music
end

def draw args, music
  args.outputs.background_color = [30, 20, 50]
  # The engine writes back playtime (seconds played) and length (of the file, in seconds).
  length = music[:length] || 2.0
  progress = (music[:playtime] || 0) / length
  args.outputs.solids << { x: 240, y: 400, w: 800, h: 30, r: 70, g: 60, b: 90 }
  args.outputs.solids << { x: 240, y: 400, w: 800 * progress, h: 30, r: 120, g: 220, b: 160 }
  args.outputs.solids << { x: 240, y: 340, w: 800 * music[:gain], h: 20, r: 240, g: 180, b: 60 }

  # Every sound playing now is an entry of args.audio.
  playing = args.audio.keys.map(&:to_s).sort
  lines = [
    "Music #{music[:paused] ? 'paused' : 'playing'}: #{format('%.1f', music[:playtime] || 0)} of #{format('%.1f', length)} s",
    "Volume (gain) #{format('%.1f', music[:gain])}: up and down arrows. P pauses. Space blips.",
    "Playing now: #{playing.join(', ')}",
  ]
  lines.each_with_index do |text, i|
    args.outputs.labels << { x: 240, y: 600 - i * 40, text: text, r: 255, g: 255, b: 255 }
  end
end
