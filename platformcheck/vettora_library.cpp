// libvettora.so: the checks of vettora_checks, of which only the names in
// vettora.exports leave the library.
