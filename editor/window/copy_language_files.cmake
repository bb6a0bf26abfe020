# Copies the language files of SOURCE that exist into DEST (one not written yet is skipped).
file(MAKE_DIRECTORY ${DEST})
foreach(name IN ITEMS VXprog.VXl VXdll.VXl)
    if(EXISTS ${SOURCE}/${name})
        file(COPY ${SOURCE}/${name} DESTINATION ${DEST})
    endif()
endforeach()
