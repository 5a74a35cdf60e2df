module Orvik
  # The property bag behind args.state: a property exists from its first assignment,
  # and a read of an unset property answers a nil that tolerates a few calls (see
  # NilClassFalseClass) so that chains like state.player.x work on a fresh state.
  class OpenEntity
    include Orvik::Geometry if Orvik.const_defined?(:Geometry)

    RESERVED_KEYS = [:entity_id, :entity_type, :__thrash_count__, :entity_name, :created_at,
                     :global_created_at].freeze

    ARRAY_INDEXERS_NOTE = "* IMPORTANT:\nThis dynamic entity contains array indexers. You may want to use attributes instead of the hash function to exclude reserved keys which are not numeric.\n\n"

    attr_accessor :__touched__, :__contains_array_indexers__

    def self.parse_serialization_data(value)
      Entity.parse_serialization_data(value)
    end

    def initialize(name = nil)
      @hash = { entity_id: Entity.id! }
      @hash[:entity_name] = name if name
      @hash[:entity_keys_by_ref] = {}
      @__touched__ = false
      @__contains_array_indexers__ = false
    end

    def as_hash
      if @__contains_array_indexers__ && !@__array_indexers_logged__
        @__array_indexers_logged__ = true
        Kernel.__framework_log__(:puts_important, ARRAY_INDEXERS_NOTE)
      end
      @hash
    end

    # The kind of primitive the entity draws as: that of its property Hash (its
    # primitive_marker property, or what its keys make it).
    def primitive_marker
      @hash.primitive_marker
    end

    def attributes
      result = {}
      @hash.each { |k, v| result[k] = v unless RESERVED_KEYS.include?(k) }
      result
    end

    def attributes=(_value)
      raise StrictEntity::ATTRIBUTES_ERROR
    end

    def merge(*others)
      as_hash.merge(*others)
    end

    def ==(other)
      return true if equal?(other)
      return entity_id == other if other.is_a?(Numeric)
      nil
    end

    def entity_id
      @hash[:entity_id]
    end

    def set!(key, value)
      if key.is_a?(Array)
        key.each { |k| @hash[k.to_sym] = value }
      else
        @hash[key.to_sym] = value
      end
      value
    end

    def clear!
      @hash.clear
      self
    end

    def [](key)
      value = @hash[key]
      __arm_nil_tolerance__(value, key) unless value
      value
    end

    def []=(key, value)
      @__contains_array_indexers__ = true if key.is_a?(Integer) && @hash[key].nil?
      @hash[key] = value
    end

    def new_entity(entity_type, init_hash = nil, &block)
      Entity.new_entity(entity_type, init_hash, block)
    end

    def new_entity_strict(entity_type, init_hash = nil, &block)
      Entity.new_entity_strict(entity_type, init_hash, block)
    end

    def created_at_elapsed
      Kernel.tick_count - @hash[:created_at]
    end

    def global_created_at_elapsed
      Kernel.global_tick_count - @hash[:global_created_at]
    end

    def old?
      lifetime = @hash[:lifetime]
      return false unless lifetime.is_a?(Numeric)
      created_at_elapsed > lifetime
    end

    def new?(tick_count_override = nil)
      @hash[:created_at] == (tick_count_override || Kernel.tick_count)
    end

    def inspect
      Entity.__literal__(self)
    end

    # The properties as they are (the exception export shows the state through this).
    def serialize
      @hash
    end

    # The saved-state text: the property Hash as a Ruby literal, after noting which
    # properties share one object so that loading can share them again.
    def to_s
      update_entity_keys_by_ref
      Entity.__literal__(self)
    end

    def update_entity_keys_by_ref
      @hash[:entity_keys_by_ref] = {}
      @hash[:entity_keys_by_ref] = Entity.__keys_by_ref__(@hash)
    end

    def __delete_thrash_count__!
      @hash.delete(:__thrash_count__)
      @hash.each_value do |v|
        v.__delete_thrash_count__! if v.is_a?(OpenEntity) || v.is_a?(StrictEntity)
      end
      self
    end

    def load_entity_data!(data)
      self.entity_id_for_load = Entity.id!
      Entity.__load_pairs__(self, data)
    rescue Exception => e
      raise Entity.__load_failed_message__(data, e)
    end

    def hash
      StrictEntity.__warn_hash_renamed__
      super
    end

    def with_meta(o, meta)
      ObjectMetadata.with_meta(o, meta)
    end

    def meta(o)
      ObjectMetadata.meta(o)
    end

    def meta!(o)
      ObjectMetadata.meta!(o)
    end

    def __meta__
      ObjectMetadata.__meta__
    end

    def method_missing(name, *args, &block)
      text = name.to_s
      if block || name == :zmod? || text.end_with?("!")
        return super
      end

      if args.empty?
        OpenEntity.__define_reader__(name)
        return send(name)
      end

      if args.length == 1 && text.include?("=")
        raise StrictEntity::ATTRIBUTES_ERROR if name == :attributes=
        OpenEntity.__define_writer__(name)
        return send(name, args[0])
      end

      nil
    end

    def self.__define_reader__(name)
      define_method(name) do
        @__touched__ = true
        value = @hash[name]
        __arm_nil_tolerance__(value, name) unless value
        value
      end
    end

    def self.__define_writer__(name)
      key = name.to_s.delete("=").to_sym
      define_method(name) do |value|
        @__touched__ = true
        value.unassign_method_missing if value.nil? && value.respond_to?(:unassign_method_missing)
        @hash[key] = value
      end
    end

    private

    # An entity that nothing was ever assigned to, named after a property, is the stand-in
    # that nil tolerance made when that property was read before being set (for example
    # args.state.enemies.each on a fresh state). The error says so, since the method the
    # game called was never meant for an entity.
    def __method_missing_message__(name, args)
      message = super
      return message unless __stand_in_for_unset_property__?
      property = @hash[:entity_name]
      message + "\n** POSSIBLE SOLUTION - ~.#{property}~ was never set.\n" \
                "~.#{property}~ was read before anything was assigned to it, so it is an empty\n" \
                "entity, which has no method ~#{name}~. Give it a value before using it, for example:\n" \
                "#+begin_src\n" \
                "  args.state.#{property} ||= [] # or {}, 0, \"\", ...\n" \
                "#+end_src\n"
    end

    def __stand_in_for_unset_property__?
      return false unless @hash[:entity_name].is_a?(Symbol) || @hash[:entity_name].is_a?(String)
      return false if @hash.key?(:entity_type)
      @hash.keys.all? { |k| RESERVED_KEYS.include?(k) || k == :entity_keys_by_ref || k == :__thrash_count__ }
    end

    def entity_id_for_load=(id)
      @hash[:entity_id] = id
    end

    def __arm_nil_tolerance__(value, name)
      return if $disable_nil_coersion
      return unless value.respond_to?(:assign_method_missing)
      value.assign_method_missing(@hash, name, (@hash[:__thrash_count__] ||= {}))
    end
  end
end
