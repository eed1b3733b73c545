# Writes the manifest of VCBOOT.IMG (cmake -DDIR=DOS_FOLDER -DOUT=MANIFEST -P this): every file
# of the DOS folder but the images, and one run, VCHOST /DEMO, its console on the screen.
file(GLOB files LIST_DIRECTORIES false ${DIR}/*)
set(text "# VCBOOT.IMG: the DOS folder and the demo (written by boot/demo_manifest.cmake)\nscreen\n")
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  if(NOT name MATCHES "\\.IMG$")
    string(APPEND text "file ${name} ${file}\n")
  endif()
endforeach()
string(APPEND text "run - VCHOST.EXE /DEMO\n")
file(WRITE ${OUT} "${text}")
