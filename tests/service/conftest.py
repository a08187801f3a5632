"""Fixtures of the lumeno-service tests: one development-mode service per test module, and a fresh
signed-in account per test."""
import pytest

from .svc_client import Service, sign_up


@pytest.fixture(scope="module")
def service():
    svc = Service()
    yield svc
    svc.close()


@pytest.fixture
def account(service):
    return sign_up(service)
