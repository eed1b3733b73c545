# Installs the build into WORK/prefix, moves the prefix to WORK/moved, and plays a session with
# the moved binary on a shipped configuration and its font, on both builds of the driver: the
# installation finds its data beside itself, not in the build or source tree.
# cmake -DBUILD=<build dir> -DWORK=<scratch dir> -P moved_prefix.cmake
cmake_minimum_required(VERSION 3.22)
foreach(variable BUILD WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "moved_prefix.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: exit ${status}\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
file(RENAME ${WORK}/prefix ${WORK}/moved)
set(data ${WORK}/moved/share/vgacell)

# A configuration whose font is not the one compiled into the tools.
set(config vga200-80x25)
foreach(file vgacell.drv configs/${config}.json configs/${config}.res fonts/terminus-derived-8x8.fnt
             LICENSE COPYING)
  if(NOT EXISTS ${data}/${file})
    message(FATAL_ERROR "the installation lacks share/vgacell/${file}")
  endif()
endforeach()

file(WRITE ${WORK}/session.txt "SetPosition 2 1\nWriteText \"Moved\" 3\n")
set(ENV{VGACELL_DATA_DIR} "")
foreach(build native image)
  set(image_option "")
  if(build STREQUAL "image")
    set(image_option --image ${data}/vgacell.drv)
  endif()
  run(${WORK}/moved/bin/vgacell run ${WORK}/session.txt --config ${data}/configs/${config}.res
      ${image_option} --cells ${WORK}/${build}.cells)
endforeach()
file(SHA256 ${WORK}/native.cells native)
file(SHA256 ${WORK}/image.cells image)
if(NOT native STREQUAL image)
  message(FATAL_ERROR "the moved installation's two builds left different cells")
endif()
file(REMOVE_RECURSE ${WORK})
