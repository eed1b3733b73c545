# The 16-bit programs built with the image's toolchain: own commands rather than targets of
# CMake's compiler, so that neither the sanitizers nor the native flags reach them.

# vgacell_realmode_objects(OUT_VAR DIR COMPILER FLAGS_VAR SOURCE...)
# Compiles each SOURCE with COMPILER and the flags in the list variable FLAGS_VAR into DIR,
# with a dependency file each; OUT_VAR gets the objects in the order of the sources.
function(vgacell_realmode_objects out_var dir compiler flags_var)
  set(objects "")
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${source})
    if(relative MATCHES "^\\.\\./")
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    endif()
    string(REPLACE "/" "_" name ${relative})
    set(object ${dir}/${name}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${compiler} ${${flags_var}} -MD -MT ${object} -MF ${object}.d -c ${source}
              -o ${object}
      DEPENDS ${source} DEPFILE ${object}.d
      COMMENT "16-bit ${relative}" VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# vgacell_realmode_program(TARGET OUTPUT file LINKER_SCRIPT file START file SOURCES file...
#                          [START_SECTION section] [COMPILER program] [FLAGS flag...]
#                          [LINK_OPTIONS option...] [COMMENT text])
# A program of START (its entry, linked first) and SOURCES, linked by LINKER_SCRIPT into
# OUTPUT, and the target TARGET that builds it. With START_SECTION, OUTPUT is an MZ program
# (vgacell_mz --program) whose start record is that ELF section; without, the flat binary
# of the link. COMPILER and FLAGS default to the image's ${VGACELL_IMAGE_GCC} and
# ${VGACELL_IMAGE_FLAGS} with GCC's 16-bit stack alignment. Beside OUTPUT: NAME.elf,
# NAME.map and the objects in NAME.objects/, NAME the output's name in lower case without
# its extension.
function(vgacell_realmode_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT;LINKER_SCRIPT;START;START_SECTION;COMPILER;COMMENT"
                        "SOURCES;FLAGS;LINK_OPTIONS")
  foreach(required OUTPUT LINKER_SCRIPT START SOURCES)
    if(NOT arg_${required})
      message(FATAL_ERROR "vgacell_realmode_program(${target}): ${required} is missing")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vgacell_realmode_program(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_COMPILER)
    set(arg_COMPILER ${VGACELL_IMAGE_GCC})
  endif()
  if(NOT arg_FLAGS)
    set(arg_FLAGS ${VGACELL_IMAGE_FLAGS} -mpreferred-stack-boundary=2)
  endif()
  if(NOT arg_COMMENT)
    set(arg_COMMENT "Linking the 16-bit program ${arg_OUTPUT}")
  endif()
  get_filename_component(folder ${arg_OUTPUT} DIRECTORY)
  get_filename_component(name ${arg_OUTPUT} NAME_WE)
  string(TOLOWER ${name} name)
  set(base ${folder}/${name})
  vgacell_realmode_objects(objects ${base}.objects ${arg_COMPILER} arg_FLAGS ${arg_START}
                           ${arg_SOURCES})
  set(link ${VGACELL_IMAGE_LD} -m elf_i386 -T ${arg_LINKER_SCRIPT} --gc-sections -nostdlib
      -z noexecstack ${arg_LINK_OPTIONS} -Map ${base}.map -o ${base}.elf ${objects})
  if(arg_START_SECTION)
    add_custom_command(OUTPUT ${arg_OUTPUT} ${base}.elf
      COMMAND ${link}
      COMMAND ${VGACELL_IMAGE_OBJCOPY} -O binary ${base}.elf ${base}.bin
      # The start record alone, as raw bytes (--dump-section would also write a copy of the
      # ELF, which objcopy cannot lay out and warns about).
      COMMAND ${VGACELL_IMAGE_OBJCOPY} -O binary --only-section=${arg_START_SECTION}
              --set-section-flags ${arg_START_SECTION}=alloc,load,contents ${base}.elf
              ${base}.start
      COMMAND vgacell_mz --program ${base}.start ${base}.bin ${arg_OUTPUT}
      DEPENDS ${objects} ${arg_LINKER_SCRIPT} vgacell_mz
      COMMENT ${arg_COMMENT} VERBATIM)
  else()
    add_custom_command(OUTPUT ${arg_OUTPUT} ${base}.elf
      COMMAND ${link}
      COMMAND ${VGACELL_IMAGE_OBJCOPY} -O binary ${base}.elf ${arg_OUTPUT}
      DEPENDS ${objects} ${arg_LINKER_SCRIPT}
      COMMENT ${arg_COMMENT} VERBATIM)
  endif()
  add_custom_target(${target} ALL DEPENDS ${arg_OUTPUT})
endfunction()
