# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedResource.cmake (see kitmoor_embed)
# Writes the file's bytes as the C array <SYMBOL>, with its length in <SYMBOL>Size.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "extern \"C\" const unsigned char ${SYMBOL}[] = {${bytes}0x00};\n"
    "extern \"C\" const std::size_t ${SYMBOL}Size = ${size};\n")
