# Sourced by the scripts: starts the services the tests need, on loopback only.
# Each is started once per run and left to the test session; nothing here
# listens on any address other than 127.0.0.1.

start_test_services() {
  :  # no service is needed yet
}
