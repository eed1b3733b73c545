# vgacell_boot_disk's refusals (cmake -DTOOL=... -DMBR=... -DLOADER=... -DWORK=... -P this):
# each bad manifest or argument exits 1 or 2 and says where and what was expected, and writes
# no image.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a.txt "a file\n")
set(long "")
foreach(i RANGE 130)
  string(APPEND long "x")
endforeach()
# NAME|MANIFEST TEXT (\n between lines)|EXPECTED PIECE OF THE MESSAGE
set(cases
  "directive|run - VCHOST.EXE\nfrobnicate X|m.txt:2: expected file, folder, run or screen, found 'frobnicate'"
  "no host file|file A.TXT\nrun - VCHOST.EXE|m.txt:1: expected the host file after A.TXT"
  "missing host file|file A.TXT ${WORK}/nosuch\nrun - VCHOST.EXE|cannot read ${WORK}/nosuch"
  "twice|file A.TXT ${WORK}/a.txt\nfile a.txt ${WORK}/a.txt\nrun - X.EXE|m.txt:2: A.TXT is already listed"
  "bad name|file A*.TXT ${WORK}/a.txt\nrun - X.EXE|m.txt:1: 'A*.TXT' is not a DOS file name"
  "folder slash|folder OUT/\nrun - X.EXE|m.txt:1: 'OUT/' is not a DOS file name"
  "flag|run fast VCHOST.EXE|m.txt:1: unknown flag 'fast'"
  "long tail|run - VCHOST.EXE ${long}|m.txt:1: a command line has at most 125 characters"
  "no run|file A.TXT ${WORK}/a.txt|m.txt: no run line")
set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  file(WRITE ${WORK}/m.txt "${text}\n")
  file(REMOVE ${WORK}/out.img)
  execute_process(COMMAND ${TOOL} image ${WORK}/out.img ${MBR} ${LOADER} ${WORK}/m.txt
                  RESULT_VARIABLE status ERROR_VARIABLE message OUTPUT_QUIET)
  string(FIND "${message}" "${expected}" at)
  if(NOT status EQUAL 1 OR at EQUAL -1 OR EXISTS ${WORK}/out.img)
    string(APPEND failures "${name}: status ${status}, said: ${message}")
  endif()
endforeach()
foreach(arguments "data;${WORK}/d.img;0;1024|expected SLOTS from 1 to 128, found '0'"
                  "data;${WORK}/d.img;8;x|expected SLOT_KB from 1 to 65536, found 'x'"
                  "extract;${WORK}/a.txt;${WORK}/x|not a data disk"
                  "image;${WORK}/out.img;${WORK}/a.txt;${LOADER};${WORK}/m.txt|not a boot sector")
  string(REPLACE "|" ";" parts "${arguments}")
  list(GET parts -1 expected)
  list(REMOVE_AT parts -1)
  execute_process(COMMAND ${TOOL} ${parts} RESULT_VARIABLE status ERROR_VARIABLE message
                  OUTPUT_QUIET)
  string(FIND "${message}" "${expected}" at)
  if(NOT status EQUAL 1 OR at EQUAL -1)
    string(APPEND failures "${parts}: status ${status}, said: ${message}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
