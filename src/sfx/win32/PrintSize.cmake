# cmake -DFILE=path -P PrintSize.cmake: prints the file's size in bytes and KiB.
file(SIZE "${FILE}" bytes)
math(EXPR kib "(${bytes} + 1023) / 1024")
message("  ${FILE}: ${bytes} bytes (${kib} KiB)")
