# Lets a game's own class reach args and its parts: include it (or call attr_orvik in
# the class body) and assign `args` once.
module AttrOrvik
  attr_accessor :args

  def keyboard
    args.inputs.keyboard
  end

  [:grid, :state, :temp_state, :inputs, :outputs, :orvik, :passes, :pixel_arrays, :geometry,
   :layout, :events].each do |name|
    define_method(name) { args.send(name) }
  end

  def new_entity(entity_type, init_hash = nil, &block)
    args.state.new_entity(entity_type, init_hash, &block)
  end

  def new_entity_strict(entity_type, init_hash = nil, &block)
    args.state.new_entity_strict(entity_type, init_hash, &block)
  end
end
