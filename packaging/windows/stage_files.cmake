# Writes the NSIS macros that install and uninstall the stage folder file by file, so that the
# uninstaller removes exactly what was installed, whatever the stage holds (the two programs and
# dfu-util of the static build, or Qt's libraries and plugins beside them after windeployqt).
# installer.nsi runs it while it compiles:
#   cmake -DSTAGE=folder -DOUT=file.nsh -P stage_files.cmake

if(NOT IS_DIRECTORY "${STAGE}" OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSTAGE=folder -DOUT=file.nsh -P stage_files.cmake")
endif()
get_filename_component(stage "${STAGE}" ABSOLUTE)

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${stage}" "${stage}/*")
list(SORT entries)
set(files)
set(folders)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${stage}/${entry}")
    list(APPEND folders "${entry}")
  else()
    list(APPEND files "${entry}")
  endif()
endforeach()

# NSIS would read a $ as the start of a variable, and File takes no escape for it.
if(stage MATCHES "\\$" OR entries MATCHES "\\$")
  message(FATAL_ERROR "a path in ${stage} holds a $, which NSIS cannot install")
endif()

set(install "!macro INSTALL_STAGE\n")
set(uninstall "!macro UNINSTALL_STAGE\n")
set(current_folder "-")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current_folder)
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(REPLACE "/" "\\" target "${folder}")
      string(APPEND install "  SetOutPath \"$INSTDIR\\${target}\"\n")
    endif()
    set(current_folder "${folder}")
  endif()
  string(APPEND install "  File \"${stage}/${file}\"\n")
  string(REPLACE "/" "\\" installed "${file}")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${installed}\"\n")
endforeach()
# Deepest first, so that each folder is empty when it is removed; one the user added to stays.
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" installed "${folder}")
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${installed}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND uninstall "!macroend\n")
file(WRITE "${OUT}" "${install}${uninstall}")
