// On a PC in client mode, once the server answers that it knows no session of this PC: one notice
// that says so and offers to sign in again, in the settings' network panel. It stays until it is
// followed or closed; the failed calls say the same in their own places.

import { useEffect } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button, notification } from 'antd';
import { SESSION_ENDED_MESSAGE } from '../kit/commandClient';
import { useNetworkStore } from './networkStore';

const NOTICE_KEY = 'lan-session-ended';

export function SessionEndedOffer() {
  const sessionEnded = useNetworkStore((s) => s.sessionEnded);
  const navigate = useNavigate();
  useEffect(() => {
    if (!sessionEnded) return;
    const signInAgain = () => {
      notification.destroy(NOTICE_KEY);
      navigate('/settings?panel=network');
    };
    notification.warning({
      key: NOTICE_KEY,
      message: 'ورود دوباره به سرور',
      description: SESSION_ENDED_MESSAGE,
      duration: 0,
      actions: (
        <Button type="primary" size="small" onClick={signInAgain} data-sign-in-again>
          ورود دوباره
        </Button>
      ),
    });
  }, [sessionEnded, navigate]);
  return null;
}
