# find_package(Kelvane): the imported target Kelvane::kelvane, libkelvane with
# its header's folder.
include("${CMAKE_CURRENT_LIST_DIR}/KelvaneTargets.cmake")
