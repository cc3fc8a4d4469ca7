# The layers of src/, from the bottom up: one line per layer, the layer and
# the layers it links directly. This list is the one place of the rule: the
# build makes one static library per line (tarnwik_<layer>) linking the named
# layers, scripts/check-layers.sh reads these lines (a layer may include what
# it links, directly or through a layer it links) and the check's --doc mode
# compares doc/architecture.md's table with them. One layer per line, written
# as tarnwik_layer(NAME LINKED...), nothing else on the line.
tarnwik_layer(errors)
tarnwik_layer(platform errors)
tarnwik_layer(screen platform)
tarnwik_layer(store platform)
tarnwik_layer(formats platform)
tarnwik_layer(callerid formats store screen)
tarnwik_layer(program callerid)
tarnwik_layer(setup program)
