"""velqo's SNPP form against a real hfaxd (tests/support/hfaxd_peer.py),
driven through --answers."""
import re
import unittest

from host_support import NOT_DELIVERED, HfaxdPeer, HostCase, msg

NOT_LOGGED_IN = "530 Please login with LOGIN."


def form_answers(port, ids="1001,1002", message="Disk full on db1"):
    """Fills the SNPP form for a send to the loopback server, without the
    dial-up and the ping, and sends it."""
    return ("menu 0\nset 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 16 300\nset 28 %s\n"
            "check 30 0\ncheck 32 0\npress 38\n" % (ids, port, message))


class WithoutALoginTest(HostCase):
    def test_hfaxd_refuses_every_command_but_quit(self):
        with HfaxdPeer() as peer:
            run = self.velqo(answers=form_answers(peer.port))
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(peer.queued_pages(), [])
        log = self.log_texts()
        self.assertEqual(log[0], '[SMPP] To: 1001,1002. Message: " Disk full on db1" via 127.0.0.1')
        self.assertRegex(log[1], "^" + re.escape("┌─── Connecting to SNPP Server. Server response: 220 ")
                         + r".*SNPP server .* ready\.$")
        self.assertEqual(log[2:], [
            "├─── PAGE 1001. Server response: " + NOT_LOGGED_IN,
            "├─── PAGE 1002. Server response: " + NOT_LOGGED_IN,
            "├─── MESS  Disk full on db1 . Server response: " + NOT_LOGGED_IN,
            "├─── SEND. Server response: " + NOT_LOGGED_IN,
            " QUIT. Server response: 221 Goodbye.",
            # Every page is refused for good by its PAGE, and none is kept.
            "└─── Result for 1001: refused for good (PAGE: " + NOT_LOGGED_IN + ")",
            "└─── Result for 1002: refused for good (PAGE: " + NOT_LOGGED_IN + ")",
            msg(78) + ": " + msg(79) + " 2/2",
        ])


if __name__ == "__main__":
    unittest.main()
