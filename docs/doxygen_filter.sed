# What Doxygen reads in place of each input file (sed -z: the whole file at once).
# The gear diagram: code hosts draw the README's mermaid source, Doxygen draws gears.dot.
s/```mermaid\n[^`]*```/\\dotfile gears.dot "The gears: SaliMarcia shifts up, ScalaMarcia down"/g
# The refusing constructor, shown without the guard that selects it for temporaries only.
s/,[[:space:]]*typename = std::enable_if_t<[^;]*>>>/>/g
