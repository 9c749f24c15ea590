# Writes the compiled-in version and the first 7 hexadecimal digits of the
# checked-out revision; the file is only touched when they change.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
set(build_id "")
if(NOT failed AND revision MATCHES "^[0-9a-fA-F]+$")
    string(SUBSTRING "${revision}" 0 7 build_id)
    string(TOLOWER "${build_id}" build_id)
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time.
#include \"update/Version.h\"

const char* CurrentVersion() { return \"${VERSION}\"; }
const char* CurrentBuildId() { return \"${build_id}\"; }
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
