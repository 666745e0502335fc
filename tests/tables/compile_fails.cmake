# Compiles SOURCE with COMPILER and FLAGS (a ;-list) twice: with
# TABLE_COMPLETE it must compile (else the second step proves nothing), and
# without it it must fail with an error that names each of MEMBERS.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only -DTABLE_COMPLETE ${SOURCE}
                RESULT_VARIABLE whole_rc OUTPUT_VARIABLE whole_out ERROR_VARIABLE whole_out)
if(NOT whole_rc EQUAL 0)
  message(FATAL_ERROR "the whole table does not compile with ${COMPILER}:\n${whole_out}")
endif()
execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only ${SOURCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "a table with an entry left out compiles with ${COMPILER}")
endif()
foreach(member ${MEMBERS})
  if(NOT out MATCHES "${member}")
    message(FATAL_ERROR "${COMPILER} fails without naming the entry ${member} left out:\n${out}")
  endif()
endforeach()
message(STATUS "${COMPILER}: a table with an entry left out does not compile")
