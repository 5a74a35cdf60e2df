# Load order of the framework files. The bytecode runs them in this order, and the
# development build's hot reload watches them in the same order.
set(VESK_FILE_ORDER
  docs help kernel_docs kernel easing top_level log geometry attr_orvik attr_sprite object
  object_matrix class string entity strict_entity open_entity serialize primitive
  nil_class_false_class symbol numeric_deprecated numeric hash_deprecated hash
  outputs_deprecated array_docs array outputs inputs mouse_docs recording grid layout
  args_deprecated fn args args_docs console_prompt console_menu console_evaluator console
  assert tests controller_config cvar
  runtime/draw runtime/deprecated runtime/framerate runtime/c_bridge runtime/hotload
  runtime/backup runtime/async_require runtime/autocomplete runtime/source_search
  runtime/texture_atlas
  runtime/frame_step runtime/passes runtime/lifecycle runtime/exceptions runtime/forwarding
  runtime/logging runtime/files runtime/parsing runtime/window runtime/http_client
  runtime/notifications runtime/command_line runtime/http_request runtime/server runtime/sound
  api runtime runtime_docs trace readme_docs hotload_client wizards ios_wizard itch_wizard
  runtime/benchmark)
