# manpage.cmake: writes a manual page of man/ with the package version in
# its footer: the fourth field of the page's .TH line (the source of the
# page, shown at the bottom left) becomes SOURCE.
#   cmake -DIN=man/x.1 -DOUT=build/man/x.1 -DSOURCE="hm2vorn 1.0.0 (rev)" -P manpage.cmake
# SPDX-License-Identifier: MIT
file(READ ${IN} page)
string(REGEX MATCH "\n\\.TH [^\n]*" th "\n${page}")
if(NOT th MATCHES "^\n\\.TH [^ ]+ [^ ]+ \"[^\"]*\" \"[^\"]*\"")
  message(FATAL_ERROR "${IN}: no line .TH NAME SECTION \"DATE\" \"SOURCE\" ...")
endif()
string(REGEX REPLACE "^(\n\\.TH [^ ]+ [^ ]+ \"[^\"]*\" )\"[^\"]*\"" "\\1\"${SOURCE}\"" new_th "${th}")
string(REPLACE "${th}" "${new_th}" page "\n${page}")
string(SUBSTRING "${page}" 1 -1 page)
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
