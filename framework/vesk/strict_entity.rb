module Orvik
  # An entity with a fixed set of properties: one subclass per type name, plain
  # instance-variable accessors, and a clear error for any property it was not made with.
  class StrictEntity
    include Orvik::Geometry if Orvik.const_defined?(:Geometry)

    attr_accessor :entity_id, :entity_name, :entity_strict, :created_at, :global_created_at,
                  :entity_type, :entity_keys_by_ref

    ATTRIBUTES_ERROR = "* ERROR: You cannot use the property ~attributes~ for an object under ~args.state~ because it would overwrite ~Object::attributes~. Please pick a different property name."

    def self.parse_serialization_data(value)
      Entity.parse_serialization_data(value)
    end

    def self.__define_type__(type_name, property_names)
      klass = Class.new(StrictEntity)
      property_names.each do |name|
        raise ATTRIBUTES_ERROR if name == :attributes
        klass.send(:attr_accessor, name)
      end
      klass
    end

    def initialize(name, init_hash = nil, block = nil)
      @entity_id = Entity.id!
      @entity_name = name
      @entity_type = name
      @created_at = Kernel.tick_count
      @global_created_at = Kernel.global_tick_count
      @entity_strict = true
      @entity_keys_by_ref = {}
      init_hash.each { |k, v| instance_variable_set("@#{k}", v) } if init_hash
      block.call(self) if block
    end

    def created_at_elapsed
      Kernel.tick_count - created_at
    end

    def global_created_at_elapsed
      Kernel.global_tick_count - @global_created_at
    end

    def as_hash
      self
    end

    def to_hash
      result = {}
      instance_variables.each do |ivar|
        result[ivar.to_s[1..-1].to_sym] = instance_variable_get(ivar)
      end
      result
    end

    # As for an open entity: the kind its properties make it. A type with a
    # primitive_marker property answers with that property instead.
    def primitive_marker
      to_hash.primitive_marker
    end

    def set!(key, value)
      __strict_send__(key, "#{key}=", value)
    end

    def []=(key, value)
      __strict_send__(key, "#{key}=", value)
    end

    def [](key)
      __strict_send__(key, key.to_s)
    end

    def clear!
      instance_variables.each { |ivar| instance_variable_set(ivar, nil) }
      self
    end

    def inspect
      Entity.__literal__(self)
    end

    def serialize
      to_hash
    end

    # The saved-state text, after noting which properties share one object.
    def to_s
      update_entity_keys_by_ref
      inspect
    end

    def update_entity_keys_by_ref
      @entity_keys_by_ref = {}
      pairs = {}
      instance_variables.each { |ivar| pairs[ivar.to_s[1..-1].to_sym] = instance_variable_get(ivar) }
      @entity_keys_by_ref = Entity.__keys_by_ref__(pairs)
    end

    def __delete_thrash_count__!
      self
    end

    def load_entity_data!(data)
      @entity_id = Entity.id!
      Entity.__load_pairs__(self, data) do |k|
        unless respond_to?("#{k}=")
          raise StrictEntity::ATTRIBUTES_ERROR if k.to_sym == :attributes
          self.class.send(:attr_accessor, k.to_sym)
        end
      end
    rescue Exception => e
      raise Entity.__load_failed_message__(data, e)
    end

    def hash
      StrictEntity.__warn_hash_renamed__
      super
    end

    # Code that asks an entity whether it is of a registered strict type passes the type
    # name; anything else is the ordinary question.
    def is_a?(klass)
      registered = Entity.strict_entities[klass]
      return self.class == registered if registered
      super
    end

    def attributes=(_value)
      raise ATTRIBUTES_ERROR
    end

    def method_missing(name, *args, &block)
      property = name.to_s
      property = property[0..-2] if property.end_with?("=")
      raise StrictEntity.__missing_property_message__(@entity_name, property)
    end

    def respond_to_missing?(_name, _include_all = false)
      false
    end

    def self.__missing_property_message__(entity_name, property)
      "* ERROR:\nThe *strict* entity with name :#{entity_name} doesn't have the property #{property}. When converting\n" \
      "an entity to a strict entity (going from \"args.state.new_entity\" to \"args.state.new_entity_strict\"),\n" \
      "all possible properties must be defined when the entity was originially created. Make sure\n" \
      "#{property} is defined within args.state.new_entity_strict(:#{entity_name}) do ... end.\n\n"
    end

    HASH_RENAMED_WARNING = "* WARNING:\nEntity#hash has been renamed to Entity#as_hash so as not to clober Object#hash. If you get a weird exception later on, this may end up being why (since now this function returns a fixnum and not a dictionary).\n"

    def self.__warn_hash_renamed__
      return if @hash_warning_logged
      @hash_warning_logged = true
      Kernel.__framework_log__(:puts_once, :entity_hash_renamed, HASH_RENAMED_WARNING)
    end

    private

    def __strict_send__(key, method_name, *args)
      unless respond_to?(method_name)
        raise StrictEntity.__missing_property_message__(@entity_name, key.to_s)
      end
      send(method_name, *args)
    end
  end
end
