# The page's command contract (src/dispatch/contract.h): varqesh_contract writes it from the command
# table, and the target command_contract writes the checked-in ui/src/contract/commands.ts with it
# (scripts/build.sh runs it ahead of the page's build). The unit test CommandContract holds the
# checked-in copy to what the program writes.
add_executable(varqesh_contract ${CMAKE_SOURCE_DIR}/src/main/contract_main.cpp)
target_link_libraries(varqesh_contract PRIVATE varqesh_core)
add_custom_target(command_contract
  COMMAND varqesh_contract ${CMAKE_SOURCE_DIR}/ui/src/contract/commands.ts
  COMMENT "Writing the page's command contract, ui/src/contract/commands.ts"
  VERBATIM)
