# Where an install puts each part. The program goes to bin/, the programs it
# starts itself (the watchdog, the input-access helper) to libexec/quellpad/,
# out of everyone's PATH; the portable package has all of them side by side
# in one Quellpad/ folder. That folder's rules are left out of a plain
# "cmake --install" and of the .deb: only the portable archive asks for
# their component ("bundle").
include_guard(GLOBAL)
include(GNUInstallDirs)

set(QUELLPAD_HELPER_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quellpad)
set(QUELLPAD_BUNDLE_FOLDER Quellpad)
# polkitd reads actions from this folder of /usr only; an install under
# another prefix puts its action where polkitd does not look (pkexec then
# asks with its generic question).
set(QUELLPAD_POLKIT_ACTIONS_DIR ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# The installed program finds its helpers by this path from its own folder,
# so an install under a prefix other than the configured one (cmake
# --install --prefix, a package's staging) finds them all the same.
file(RELATIVE_PATH QUELLPAD_HELPERS_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quellpad)

# A program the product starts: among the installed helpers, and beside the
# program in the portable folder.
function(quellpad_install_helper target)
  install(TARGETS ${target} RUNTIME DESTINATION ${QUELLPAD_HELPER_INSTALL_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle EXCLUDE_FROM_ALL)
endfunction()
