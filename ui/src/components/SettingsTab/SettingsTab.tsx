import { useEffect, useState } from 'react';
import { openInBrowser } from '../../bridge/services';
import { bridgeUpdateServices } from '../../bridge/updater';
import {
  cancelDownload,
  checkForUpdates,
  downloadAndInstall,
  initialUpdateCard,
  showInstallKind,
  type UpdateServices,
} from '../../state/updateFlow';
import { ProgressBar } from '../ProgressBar/ProgressBar';
import './SettingsTab.css';

export const WEB_SITE = 'https://colvane.app';
export const VERSION: string = __COLVANE_VERSION__;

interface SettingsTabProps {
  services?: UpdateServices;
}

// The settings view: the web-site link and the "Update" card. The card's state lives here, so
// leaving the view and coming back starts it afresh.
export function SettingsTab({ services = bridgeUpdateServices }: SettingsTabProps) {
  const [card, setCard] = useState(initialUpdateCard);

  useEffect(() => {
    void showInstallKind(services, setCard);
  }, [services]);

  const openWebSite = () => {
    openInBrowser(WEB_SITE).catch(() => {
      window.open(WEB_SITE, '_blank');
    });
  };

  const checkButton = (
    <button type="button" className="settingsTab-button" onClick={() => void checkForUpdates(services, setCard)}>
      Check for updates
    </button>
  );

  return (
    <div className="settingsTab">
      <section className="settingsTab-card" aria-label="About">
        <h3 className="settingsTab-cardTitle">About</h3>
        <p className="settingsTab-about">Colvane {VERSION}</p>
        <button type="button" className="settingsTab-siteLink" onClick={openWebSite}>
          {WEB_SITE}
        </button>
      </section>
      <section className="settingsTab-card" aria-label="Update">
        <h3 className="settingsTab-cardTitle">Update</h3>
        {card.status === 'idle' && checkButton}
        {card.status === 'checking' && <p className="settingsTab-hint">Checking for updates...</p>}
        {card.status === 'up-to-date' && (
          <div className="settingsTab-status is-current" role="status">
            <span className="settingsTab-dot" />
            <span className="settingsTab-statusText">You're up to date</span>
          </div>
        )}
        {card.status === 'available' && (
          <>
            <div className="settingsTab-status is-available" role="status">
              <span className="settingsTab-dot" />
              <span className="settingsTab-statusText">Version {card.version} is available</span>
            </div>
            <button
              type="button"
              className="settingsTab-button"
              onClick={() => void downloadAndInstall(services, setCard)}
            >
              Download and install
            </button>
          </>
        )}
        {card.status === 'downloading' && card.progress !== null && (
          <>
            <p className="settingsTab-hint">Downloading update... {card.progress}%</p>
            <ProgressBar look="settingsTab" label="Download progress" percent={card.progress} />
            <button
              type="button"
              className="settingsTab-button"
              disabled={card.cancelling}
              onClick={() => void cancelDownload(services, setCard)}
            >
              Cancel
            </button>
          </>
        )}
        {card.status === 'system' && (
          <div className="settingsTab-status is-system" role="status">
            <span className="settingsTab-dot" />
            <span className="settingsTab-statusText">{card.notice}</span>
          </div>
        )}
        {card.status === 'failed' && card.failure && (
          <>
            <div className="settingsTab-status is-failed" role="alert">
              <span className="settingsTab-dot" />
              <div className="settingsTab-failure">
                <span className="settingsTab-statusText">{card.failure.title}</span>
                <span className="settingsTab-error">{card.failure.message}</span>
              </div>
            </div>
            {checkButton}
          </>
        )}
      </section>
    </div>
  );
}
