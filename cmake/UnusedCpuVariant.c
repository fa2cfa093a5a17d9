/* The body of a CPU variant of ggml that is not shipped (see Engines.cmake): built empty. */
typedef int corvinta_unused_cpu_variant;
