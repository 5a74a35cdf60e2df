# What the console and the developer tools offer beside the prompt: completion for an
# editor, searches of the game's source, method suggestions and the help texts.

class SearchSubject
  def position_x; end
  def position_y; end
  def speed; end
end

class HelpSubject
  attr_accessor :hp, :name
end

def completion(text, index = text.length)
  $orvik.suggest_autocompletion(text: text, index: index)
end

def test_editor_completion_after_a_dot(args, assert)
  state = $orvik.args.state
  state.player = { hp: 3, "name" => "ada", 7 => :seven }
  assert.true! (["inputs", "outputs", "state", "grid"] - completion("args.")).empty?, completion("args.").inspect
  assert.equal! completion("  x = args.inputs.mouse.click."), ["x", "y", "point"]
  assert.true! completion("$orvik.").include?("console")
  assert.true! completion("Orvik::Help.").include?("primitive_contract")
  assert.equal! completion("args.state.player.").sort, ["hp", "name"], "whole numbers are left out"
  assert.equal! completion("tick\n# args."), []
  assert.equal! completion("args.", 99), [], "a cursor past the end has no line"
  assert.equal! completion("a\nargs.\nb", 7).include?("inputs"), true, "the cursor's own line"
  keys = $orvik.autocomplete_filter_methods([:a, "b\"c", "d,e", "'f", "#g", :def, :end, "12",
                                             :as_hash, :entity_id=, :h, :a], :h)
  assert.equal! keys, ["a"]
ensure
  $orvik.args.state.player = nil
end

def test_editor_completion_offers_the_words_of_the_text(args, assert)
  text = "def tick args\n  # a comment line\n  foo_bar = baz(1)[:key].call # trailing note\n  " \
         "args.state.x = true\nend\nfo"
  assert.equal! completion(text), ["tick", "foo_bar", "baz", "key", "call", "state", "x", "fo"]
end

def test_source_search_finds_words_with_recommendations(args, assert)
  runtime = $orvik
  runtime.write_file "app/search_me.rb", "def tick args\n  args.outputs.sprites <<     old_call(1)\n" \
                                         "  args.state.old_call = 2\n  os = 1\nend\n"
  runtime.write_file "app/notes.txt", "old_call\n"
  saved = runtime.required_files.dup
  runtime.required_files.replace(["app/search_me.rb", "app/notes.txt", "app/missing.rb"])
  assert.equal! runtime.grep_source,
                "No search parameters were provided. The request to search came from Orvik::Runtime with value #<Orvik::Runtime>."
  first = runtime.grep_source(["old_call", "new_call"], ["os", "short words are skipped"], ["state", ""])
  hits = ["app/search_me.rb, line 2: args.outputs.sprites << old_call(1)",
          "  recommendation: new_call (old_call, 2)",
          "app/search_me.rb, line 3: args.state.old_call = 2",
          "  recommendation: new_call (old_call, 3)"]
  assert.true! first.start_with?("Here is a search of the source code:\n\n" + hits.join("\n") + "\n\n" \
                                 "You can re-run this search using the following code."), first
  assert.true! first.include?("puts $orvik.grep_source [\"old_call\", \"new_call\"], [\"os\", \"short words are skipped\"], [\"state\", \"\"]\n")
  second = runtime.grep_source(["old_call", ""])
  assert.equal! second, "Here is a search of the source code:\n\napp/search_me.rb, line 2: args.outputs.sprites << old_call(1)\n" \
                        "app/search_me.rb, line 3: args.state.old_call = 2\n\n"
  assert.equal! runtime.grep_source(["nowhere_to_be_found", "x"]),
                "No recommendations available. Searching the code yielded no results."
  assert.equal! runtime.grep_source_file("app/notes.txt", ["old_call", ""]), []
  assert.equal! runtime.grep_source_file("app/missing.rb", ["old_call", ""]), []
  assert.true! runtime.ignore_search_term?("st.a.te")
ensure
  runtime.required_files.replace(saved) if saved
end

def test_method_suggestions(args, assert)
  runtime = $orvik
  subject = SearchSubject.new
  assert.equal! runtime.grep_did_you_mean_recommendations(subject, "positon"), ["position_x", "position_y"]
  assert.equal! runtime.grep_did_you_mean_recommendations(subject, "spd"), []
  assert.equal! runtime.grep_did_you_mean(subject, :positon_speedy, "*** "),
                "Here's a list of methods that kind of look like :positon_speedy.\n" \
                "*** :position_x, *** :position_y, *** :speed"
  assert.equal! runtime.grep_did_you_mean(subject, :zzzz), ""
end

def test_help_texts(args, assert)
  help = Orvik::Help
  assert.true! help.primitive_contract(:label).start_with?("* :label (if :primitive_marker returns :label)\n** ")
  assert.equal! help.primitive_contract(:border), help.primitive_contract(:solid)
  assert.true! help.primitive_contract(:solid).start_with?("* :solid, :border (if :primitive_marker returns :solid or :border)\n")
  assert.true! help.primitive_contract(:sprite).start_with?("* :sprite (if :primitive_marker returns :sprite)\n")
  assert.equal! help.primitive_contract(:line),
                "No contract found for primitive line. The supported primitives are :label, :solid, :border, :sprite."
  assert.equal! help.code_for_class_attributes_as_hash(HelpSubject), "{ hp: hp, name: name }"
  assert.equal! help.code_for_class_attributes_as_hash(SearchSubject), "{ }"
  text = help.serialization_implementation_help(HelpSubject)
  assert.true! text.start_with?("* WARNING: HelpSubject does not support serialization. Returning nil.\n")
  assert.true! text.include?("{ hp: hp, name: name }")
  assert.true! help.serialization_too_large.include?("20,000")
end
