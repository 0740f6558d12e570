# The JSON libraries the state document benchmark is measured against (Debian packages
# libsimdjson-dev, rapidjson-dev, nlohmann-json3-dev).
find_package(simdjson REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(nlohmann_json REQUIRED)
if(TARGET state_json_bench)
  target_include_directories(state_json_bench PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
  target_link_libraries(state_json_bench PRIVATE simdjson::simdjson nlohmann_json::nlohmann_json)
endif()
