"""The camera in the desktop window: the program's own pages get a video stream (WebKit's fake camera
stands in under automation). Which requests are refused (remote pages, the microphone) is decided by
shell/media_permission, tested on its own: under WebDriver, WebKit answers media requests itself."""
import pytest

from conftest import PROGRAM
from webdriver import Session

ASK = """
const [constraints, done] = arguments;
if (!navigator.mediaDevices) { done({err: 'no mediaDevices'}); return; }
navigator.mediaDevices.getUserMedia(constraints).then(
  (stream) => { const n = stream.getVideoTracks().length; stream.getTracks().forEach((t) => t.stop()); done({ok: n}); },
  (e) => done({err: e.name}));
"""


@pytest.fixture
def page(profile, bus):
    session = Session(PROGRAM, profile.env(bus))
    session.wait_for_route()
    yield session
    session.close()


def test_own_pages_get_a_camera_stream(page):
    assert page.execute_async(ASK, {"video": {"facingMode": "user", "width": {"ideal": 1280}}}) == {"ok": 1}
