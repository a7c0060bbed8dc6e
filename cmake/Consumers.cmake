# Executables that use the plug-in's shared code (tests, tools, benchmarks) link the one static library and
# see its JUCE headers and settings, so that nothing of the plug-in or of JUCE is compiled twice.
function(tavone_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TavoneBass,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TavoneBass,COMPILE_DEFINITIONS>)
    target_compile_features(${target} PRIVATE cxx_std_17)
    target_link_libraries(${target} PRIVATE TavoneBass juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
endfunction()
