# The top-level object: the receiver of the game's own top-level methods (tick, boot,
# reset). The runtime calls the game through it.
$top_level = self

ORVIK_VERSION = "4.4"
