#pragma once
// Ends the process once main's own objects are gone, without the libraries' static teardown.
//
//   int main(int argc, char** argv) { corvinta::exitSkippingStaticTeardown(run(argc, argv)); }
//
// Qt 6.4's sound server backend stops its client thread from a static destructor while that
// thread may still be running its loop: now and then the process then aborts after main has
// returned, in an assertion of the sound server's client library, with its work all done. By
// the time this is called everything the program writes has been written and closed by the
// objects of main; the standard streams are flushed here and the process ends with `status`.
// In a sanitizer build the ordinary exit runs instead, so that the sanitizer's end-of-run
// checks and reports still come.
namespace corvinta {

[[noreturn]] void exitSkippingStaticTeardown(int status);

} // namespace corvinta
