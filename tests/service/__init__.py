"""HTTP-level tests of lumeno-service (a package, so its conftest does not shadow the one above)."""
