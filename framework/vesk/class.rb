class Class
  def serialize
    name
  end

  # Keeps the first definition of a method under a second name, once, so that a
  # reloaded file wrapping it does not wrap its own wrapper.
  def alias_method_once(opts = {})
    opts = { new_method_name: :original_method, target_method_name: :method }.merge(opts)
    new_name = opts[:new_method_name]
    return if method_defined?(new_name)
    alias_method new_name, opts[:target_method_name]
  end

  def to_s
    text = name.to_s
    text = __interpreter_to_s__ if text.empty?
    modules = included_modules - [Kernel]
    extended = singleton_class.included_modules - Class.included_modules rescue []
    parts = [text]
    parts << "(includes #{modules.map(&:to_s).join(', ')})" unless modules.empty?
    parts << "(extends #{extended.map(&:to_s).join(', ')})" unless extended.empty?
    parts.join(" ")
  end
end
