# Compares the files a program made now with those the repository holds,
# byte for byte (for the -P scripts that check committed pictures).
#
#   orv_compare_files(FRESH_DIR FRESH COMMITTED_DIR COMMITTED LABEL GONE OUT)
#
# FRESH and COMMITTED are the names of lists of paths relative to FRESH_DIR
# and COMMITTED_DIR.  Appends to the variable named OUT a line for each file
# made that the repository lacks ("  not in the repository: LABEL..."), or
# holds otherwise ("  differs: LABEL..."), and for each one it holds that was
# not made ("  GONE LABEL...").
# (The parameters' names are such that no caller's list is hidden by one.)
function(orv_compare_files _ocf_fresh_dir _ocf_fresh _ocf_committed_dir _ocf_committed _ocf_label
         _ocf_gone _ocf_out)
    set(_ocf_problems "${${_ocf_out}}")
    foreach(_ocf_file IN LISTS ${_ocf_fresh})
        if(NOT _ocf_file IN_LIST ${_ocf_committed})
            string(APPEND _ocf_problems "\n  not in the repository: ${_ocf_label}${_ocf_file}")
            continue()
        endif()
        file(SHA256 "${_ocf_fresh_dir}/${_ocf_file}" _ocf_fresh_hash)
        file(SHA256 "${_ocf_committed_dir}/${_ocf_file}" _ocf_committed_hash)
        if(NOT _ocf_fresh_hash STREQUAL _ocf_committed_hash)
            string(APPEND _ocf_problems "\n  differs: ${_ocf_label}${_ocf_file}")
        endif()
    endforeach()
    foreach(_ocf_file IN LISTS ${_ocf_committed})
        if(NOT _ocf_file IN_LIST ${_ocf_fresh})
            string(APPEND _ocf_problems "\n  ${_ocf_gone}${_ocf_label}${_ocf_file}")
        endif()
    endforeach()
    set(${_ocf_out} "${_ocf_problems}" PARENT_SCOPE)
endfunction()
