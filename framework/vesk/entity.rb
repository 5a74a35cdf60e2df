module Orvik
  # Process-wide entity bookkeeping: the id counter and the classes made for strict
  # entity types. Both are emptied by a reset.
  class Entity
    @id = 0
    @strict_entities = {}

    # Loaded ids at or above this come only from an edited file: following one would leave
    # the counter no room, and every entity made afterwards would fail to get an id.
    ID_CEILING = 1 << 62

    class << self
      def id!
        @id ||= 0
        @id += 1
      end

      def __reset_id__!
        @id = 0
      end

      def strict_entities
        @strict_entities ||= {}
      end

      def new_entity(entity_type, init_hash = nil, block = nil)
        entity = OpenEntity.new(entity_type)
        entity.set!(:entity_type, entity_type)
        entity.set!(:created_at, Kernel.tick_count)
        entity.set!(:global_created_at, Kernel.global_tick_count)
        init_hash.each { |k, v| entity.set!(k, v) } if init_hash
        block.call(entity) if block
        entity
      end

      def new_entity_strict(entity_type, init_hash = nil, block = nil)
        klass = strict_entities[entity_type]
        unless klass
          example = new_entity(entity_type, init_hash || {}, block)
          names = []
          (init_hash || {}).each_key { |k| names << k.to_sym }
          example.as_hash.each_key { |k| names << k.to_sym }
          klass = StrictEntity.__define_type__(entity_type, names.uniq)
          strict_entities[entity_type] = klass
        end
        klass.new(entity_type, init_hash, block)
      end

      # Turns the Hashes of a saved state text back into entities (Hashes without
      # :entity_id and other values are answered unchanged).
      def parse_serialization_data(value)
        if value.is_a?(Hash) && value.key?(:entity_id) && value[:entity_strict]
          __check_strict_properties__(value)
          entity = new_entity_strict(value[:entity_name], value)
          entity.load_entity_data!(value)
          entity
        elsif value.is_a?(Hash) && value.key?(:entity_id)
          # Emptied first, so that the properties come back in their saved order.
          entity = OpenEntity.new.clear!
          entity.load_entity_data!(value)
          entity
        elsif value.is_a?(Array)
          result = []
          i = 0
          while i < value.length
            result << parse_serialization_data(value[i])
            i += 1
          end
          result
        else
          value
        end
      end

      # Loads saved pairs into an entity (open or strict). Written as index loops: the
      # values recurse into nested entities, and deep recursion through blocks run by
      # the interpreter's native iterators has been seen to corrupt its stack.
      def __load_pairs__(entity, data)
        keys = data.keys
        i = 0
        while i < keys.length
          k = keys[i]
          yield(k) if block_given?
          entity[k] = parse_serialization_data(data[k])
          i += 1
        end
        __see_id__(data[:entity_id])
        refs = data[:entity_keys_by_ref]
        if refs
          others = refs.keys
          i = 0
          while i < others.length
            entity[others[i]] = entity[refs[others[i]]]
            i += 1
          end
        end
        entity
      end

      # A strict entity's properties become methods of its class: a saved text may only
      # name plain properties, never replace one of the class's own methods.
      def __check_strict_properties__(data)
        data.each_key do |key|
          name = key.is_a?(Symbol) ? key.to_s : ""
          problem = if !__plain_name__?(name)
                      "it is not a plain name"
                    elsif name == "initialize" ||
                          StrictEntity.method_defined?(key) != StrictEntity.method_defined?(:"#{name}=")
                      "it would replace a method of the entity"
                    end
          next unless problem
          raise "* ERROR:\nThe strict entity property #{key.inspect} cannot be loaded: #{problem}.\n"
        end
      end

      def __plain_name__?(name)
        bytes = name.bytes
        return false if bytes.empty? || (bytes[0] >= 48 && bytes[0] <= 57)
        bytes.all? { |b| (b >= 97 && b <= 122) || (b >= 65 && b <= 90) || b == 95 || (b >= 48 && b <= 57) }
      end

      # Entities made after loading get ids above every loaded one.
      def __see_id__(id)
        @id ||= 0
        @id = id if id.is_a?(Integer) && id > @id && id < ID_CEILING
      end

      def __load_failed_message__(data, error)
        "* ERROR:\nFailed to load entity data from:\n\n#+begin_src\n#{data}\n#+end_src\n\n" \
        "The save data looks to be corrupt.\n\n** INNER EXCEPTION:\n#{error.message}\n"
      end

      # Ruby literal text of a state value (Orvik::Serialize.literal): what the saved
      # state holds and what the loader reads back.
      def __literal__(value, _stack = nil)
        Serialize.literal(value)
      end

      # Groups properties by the identity of their values; every key after the first of a
      # group points back at the first one.
      def __keys_by_ref__(pairs)
        groups = {}
        order = []
        keys = pairs.keys
        i = 0
        while i < keys.length
          key = keys[i]
          value = pairs[key]
          i += 1
          next if value.is_a?(Symbol) || value.is_a?(Integer) || value.is_a?(Float) || value.is_a?(String)
          id = value.object_id
          order << id unless groups.key?(id)
          (groups[id] ||= []) << key
        end
        result = {}
        order.each do |id|
          grouped = groups[id]
          next if grouped.length < 2
          grouped[1..-1].each { |k| result[k] = grouped[0] }
        end
        result
      end
    end
  end
end
