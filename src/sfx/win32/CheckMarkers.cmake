# cmake -DFILE=path -P CheckMarkers.cmake: fails when the file holds the archive marker or the
# message-block marker as plain bytes. A module holding either would find itself instead of the
# archive or the translation behind it; the code builds both markers at run time.
file(READ "${FILE}" content HEX)
# "Zeb!" 0x1A 0x07 0x00, and three stars, "messages", two stars.
foreach(marker 5a6562211a0700 2a2a2a6d657373616765732a2a)
  string(FIND "${content}" "${marker}" position)
  if(NOT position EQUAL -1)
    math(EXPR odd "${position} % 2")
    if(odd EQUAL 0)
      message(FATAL_ERROR "${FILE} holds the marker ${marker} at byte offset ${position}/2")
    endif()
  endif()
endforeach()
