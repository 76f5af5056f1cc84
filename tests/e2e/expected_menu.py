"""The tray's menu as the user must see it, for the service's two flags."""

SEPARATOR = None


def menu_titles(masking=True, probe=False):
    """The nine entries, top to bottom; None for a separator."""
    return [
        "Pause Masking" if masking else "Resume Masking",
        "Settings\u2026",
        "Preview Mask (2s)\u2026",
        SEPARATOR,
        "Set Up OBS Scenes\u2026",
        "Stop Credential Probe" if probe else "Run OBS Credential Probe\u2026",
        "Request Screen Recording\u2026",
        SEPARATOR,
        "Quit Maskwell",
    ]
