UPDATE hold2win SET status='MA', aendret='2026-04-20' WHERE holdnr='2b';
