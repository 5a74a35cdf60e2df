# Paddle and ball: the bundled game.
#
# Keep the ball in play with the paddle. Every hit scores a point and makes the ball a
# little faster; a ball that falls past the paddle costs one of three lives. Until a key is
# pressed or the mouse moves, the paddle plays by itself.
#
# Left/right arrows (or A/D, a controller, the mouse) move the paddle. Space restarts.

PADDLE_SPEED = 12

def tick args
  new_game args unless args.state.ball
  play args
  draw args
end

def new_game args
  args.state.paddle = { x: 580, y: 40, w: 120, h: 16 }
  args.state.score = 0
  args.state.lives = 3
  args.state.over = false
  serve args
end

# The ball starts above the paddle, going up and to one side.
def serve args
  side = args.state.score.even? ? 1 : -1
  args.state.ball = { x: 632, y: 120, w: 16, h: 16, dx: 5 * side, dy: 6 }
end

def play args
  inputs = args.inputs
  human = inputs.keyboard.key_down.truthy_keys.any? || inputs.mouse.moved ||
          inputs.controller_one.key_down.truthy_keys.any?
  args.state.human ||= human

  if args.state.over
    new_game args if inputs.keyboard.key_down.space || inputs.mouse.click
    return
  end

  move_paddle args
  move_ball args
end

def move_paddle args
  paddle = args.state.paddle
  if !args.state.human
    # Demo mode: follow the ball.
    target = args.state.ball[:x] + 8 - paddle[:w] / 2
    paddle[:x] += (target - paddle[:x]).clamp(-PADDLE_SPEED, PADDLE_SPEED)
  elsif args.inputs.mouse.moved
    paddle[:x] = args.inputs.mouse.x - paddle[:w] / 2
  else
    paddle[:x] += args.inputs.left_right * PADDLE_SPEED
  end
  paddle[:x] = paddle[:x].clamp(0, 1280 - paddle[:w])
end

def move_ball args
  ball = args.state.ball
  ball[:x] += ball[:dx]
  ball[:y] += ball[:dy]

  # Walls: left, right and top turn the ball back.
  if ball[:x] < 0 || ball[:x] > 1280 - ball[:w]
    ball[:dx] = -ball[:dx]
    ball[:x] = ball[:x].clamp(0, 1280 - ball[:w])
    bounce_sound args
  end
  if ball[:y] > 720 - ball[:h]
    ball[:dy] = -ball[:dy].abs
    bounce_sound args
  end

  # The paddle: only a ball coming down bounces, so it cannot stick inside the paddle.
  paddle = args.state.paddle
  if ball[:dy] < 0 && ball.intersect_rect?(paddle)
    # Where the ball hits the paddle sets its new angle: the edges send it sideways.
    offset = (ball[:x] + ball[:w] / 2 - (paddle[:x] + paddle[:w] / 2)) / (paddle[:w] / 2)
    speed = 7 + args.state.score * 0.25
    ball[:dx] = offset * speed
    ball[:dy] = speed
    args.state.score += 1
    bounce_sound args
  end

  # Missed: a life lost, or the game over.
  if ball[:y] < -ball[:h]
    args.state.lives -= 1
    args.audio[:miss] = { input: "sounds/score.wav" }
    if args.state.lives == 0
      args.state.over = true
    else
      serve args
    end
  end
end

def bounce_sound args
  # A new key each time lets bounces close together overlap instead of cutting each other.
  args.audio["bounce#{Kernel.tick_count}"] = { input: "sounds/bounce.wav" }
end

def draw args
  args.outputs.background_color = [16, 20, 36]
  args.outputs.solids << args.state.paddle.merge(r: 90, g: 200, b: 255)
  args.outputs.solids << args.state.ball.merge(r: 255, g: 220, b: 80) unless args.state.over
  args.outputs.labels << { x: 20, y: 700, text: "Score #{args.state.score}", size_enum: 4,
                           r: 255, g: 255, b: 255 }
  args.outputs.labels << { x: 1260, y: 700, text: "Lives #{args.state.lives}", size_enum: 4,
                           alignment_enum: 2, r: 255, g: 255, b: 255 }
  if args.state.over
    args.outputs.labels << { x: 640, y: 400, text: "Game over", size_enum: 10, alignment_enum: 1,
                             vertical_alignment_enum: 1, r: 255, g: 120, b: 120 }
    args.outputs.labels << { x: 640, y: 320, text: "Space or a click plays again", alignment_enum: 1,
                             vertical_alignment_enum: 1, r: 255, g: 255, b: 255 }
  elsif !args.state.human
    args.outputs.labels << { x: 640, y: 360, text: "Press a key or move the mouse to play",
                             size_enum: 2, alignment_enum: 1, vertical_alignment_enum: 1,
                             r: 200, g: 200, b: 220 }
  end
end
